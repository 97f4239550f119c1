/* The impulse library's tables, embedded from the binary that tools/impulses (cobalt-impulses)
   generates at build time. The symbol is hidden: it is visible to this library's code, never
   exported from the module. */

    .section .rodata.cobalt_impulses, "a", @progbits
    .balign 64
    .globl cobaltImpulseLibraryData
    .hidden cobaltImpulseLibraryData
    .type cobaltImpulseLibraryData, @object
cobaltImpulseLibraryData:
    .incbin IMPULSE_LIBRARY_FILE
cobaltImpulseLibraryEnd:
    .size cobaltImpulseLibraryData, cobaltImpulseLibraryEnd - cobaltImpulseLibraryData

/* 41 models x 4 bands x 2176 doubles. */
    .if (cobaltImpulseLibraryEnd - cobaltImpulseLibraryData) - 2854912
    .error "the impulse library file does not hold 2854912 bytes"
    .endif

    .section .note.GNU-stack, "", @progbits
