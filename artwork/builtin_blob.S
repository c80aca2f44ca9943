// The built-in wave's blob, pulled into the library as raw bytes by the
// assembler: megabytes of array text never pass through the C++ compiler.
// VIREL_BUILTIN_BLOB_PATH is the quoted path of the generated blob file,
// VIREL_BUILTIN_HASH_PATH that of its content hash (eight bytes).

#ifdef _WIN32
    .section .rdata,"dr"
#else
    .section .rodata
#endif
    .balign 16
    .globl virel_builtin_blob_hash
    .globl virel_builtin_blob_begin
    .globl virel_builtin_blob_end
#ifndef _WIN32
    .hidden virel_builtin_blob_hash
    .hidden virel_builtin_blob_begin
    .hidden virel_builtin_blob_end
    .type virel_builtin_blob_hash, @object
    .type virel_builtin_blob_begin, @object
    .type virel_builtin_blob_end, @object
#endif
virel_builtin_blob_hash:
    .incbin VIREL_BUILTIN_HASH_PATH
    .balign 16
virel_builtin_blob_begin:
    .incbin VIREL_BUILTIN_BLOB_PATH
virel_builtin_blob_end:
    .byte 0

#if defined(__ELF__)
    .section .note.GNU-stack,"",@progbits
#endif
