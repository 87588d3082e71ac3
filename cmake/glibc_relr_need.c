/* Linked into every program of the sanitizer build when lld packs its relative relocations: glibc
   loads packed relocations only from programs that need its GLIBC_ABI_DT_RELR version, which GNU ld
   adds by itself and lld 14 does not. */
extern const char GLIBC_ABI_DT_RELR[];
const void *const harlix_glibc_relr_need __attribute__((used)) = GLIBC_ABI_DT_RELR;
