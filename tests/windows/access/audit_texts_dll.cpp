// A message resource library for the audit test: nothing but the texts of
// audit_texts.mc (this file gives the DLL its code section).
extern "C" int orva_audit_texts_fixture(void) { return 0; }
