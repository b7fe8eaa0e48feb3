// A shared library that loads fine but is no FFGL plug-in: it exports no plugMain.
#if defined(_WIN32)
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

EXPORT int notAnEntryPoint() { return 42; }
