// A DLL for the loading cases of the platform test: one exported function.
extern "C" __declspec(dllexport) int orva_probe_twice(int x) { return 2 * x; }
