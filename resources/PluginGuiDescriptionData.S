/* The editor's user-interface description with its bitmaps embedded, as written into the build
   tree by cobalt-embed-bitmaps (see CMakeLists.txt). The symbols are hidden: visible to this
   library's code, never exported from the module. */

    .section .rodata.cobalt_plugin_gui, "a", @progbits
    .balign 16
    .globl cobaltPluginGuiDescription
    .hidden cobaltPluginGuiDescription
    .type cobaltPluginGuiDescription, @object
cobaltPluginGuiDescription:
    .incbin PLUGIN_GUI_DESCRIPTION_FILE
    .globl cobaltPluginGuiDescriptionEnd
    .hidden cobaltPluginGuiDescriptionEnd
cobaltPluginGuiDescriptionEnd:
    .byte 0
    .size cobaltPluginGuiDescription, cobaltPluginGuiDescriptionEnd - cobaltPluginGuiDescription

    .section .note.GNU-stack, "", @progbits
