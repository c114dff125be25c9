// Export macro of libcontext.so. Types that travel through the maps of this
// library between shared libraries keep default visibility as well, so their
// type information matches in every module of the process.
#pragma once

#ifndef CONTEXT_API
#define CONTEXT_API __attribute__((visibility("default")))
#endif
