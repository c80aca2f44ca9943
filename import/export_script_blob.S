// The scrambled export script, pulled into the library as raw bytes by the
// assembler. VIREL_EXPORT_SCRIPT_PATH is the quoted path of the file that the
// build-time scrambler wrote.

#ifdef _WIN32
    .section .rdata,"dr"
#else
    .section .rodata
#endif
    .balign 16
    .globl virel_export_script_begin
    .globl virel_export_script_end
#ifndef _WIN32
    .hidden virel_export_script_begin
    .hidden virel_export_script_end
    .type virel_export_script_begin, @object
    .type virel_export_script_end, @object
#endif
virel_export_script_begin:
    .incbin VIREL_EXPORT_SCRIPT_PATH
virel_export_script_end:
    .byte 0

#if defined(__ELF__)
    .section .note.GNU-stack,"",@progbits
#endif
