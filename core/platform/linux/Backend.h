#pragma once

// Every header of the Linux backend includes this first. Linking pelmora_platform_linux defines the
// name, and only the code that assembles the program, and the backend's own tests, benchmarks and fuzz
// targets, link it: everything else reaches the machine through the interfaces of core/platform.
#ifndef PELMORA_LINUX_BACKEND
#error "core/platform/linux is the Linux backend: use the interfaces of core/platform instead"
#endif
