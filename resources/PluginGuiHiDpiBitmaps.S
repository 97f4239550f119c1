/* The editor's bitmaps at twice the resolution, as painted into the build tree by cobalt-bitmaps
   (see CMakeLists.txt): read only on HiDPI screens and at large zooms, so they are kept out of the
   description, whose every byte is parsed whenever an editor opens. Each picture has a start and
   an end symbol; the symbols are hidden, never exported from the module. */

    .section .rodata.cobalt_plugin_gui_2x, "a", @progbits
    .balign 16
    .globl cobaltContainer2x
    .hidden cobaltContainer2x
    .type cobaltContainer2x, @object
cobaltContainer2x:
    .incbin CONTAINER_2X_FILE
    .globl cobaltContainer2xEnd
    .hidden cobaltContainer2xEnd
cobaltContainer2xEnd:
    .size cobaltContainer2x, cobaltContainer2xEnd - cobaltContainer2x

    .balign 16
    .globl cobaltAbout2x
    .hidden cobaltAbout2x
    .type cobaltAbout2x, @object
cobaltAbout2x:
    .incbin ABOUT_2X_FILE
    .globl cobaltAbout2xEnd
    .hidden cobaltAbout2xEnd
cobaltAbout2xEnd:
    .size cobaltAbout2x, cobaltAbout2xEnd - cobaltAbout2x

    .balign 16
    .globl cobaltKnobs2x
    .hidden cobaltKnobs2x
    .type cobaltKnobs2x, @object
cobaltKnobs2x:
    .incbin KNOBS_2X_FILE
    .globl cobaltKnobs2xEnd
    .hidden cobaltKnobs2xEnd
cobaltKnobs2xEnd:
    .size cobaltKnobs2x, cobaltKnobs2xEnd - cobaltKnobs2x

    .balign 16
    .globl cobaltRed2x
    .hidden cobaltRed2x
    .type cobaltRed2x, @object
cobaltRed2x:
    .incbin RED_2X_FILE
    .globl cobaltRed2xEnd
    .hidden cobaltRed2xEnd
cobaltRed2xEnd:
    .size cobaltRed2x, cobaltRed2xEnd - cobaltRed2x

    .section .note.GNU-stack, "", @progbits
