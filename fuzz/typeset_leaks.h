// fontconfig's and cairo's own cache allocations (configuration, patterns, font caches, made
// once per process or bounded) are not ours to free; the engine's memory stays flat over many
// compiles. Only a program under the leak checker takes it: the test build's replay program
// holds both typesetting targets and no checker.
#pragma once
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcairo.so\n"; }
#endif
#endif
