// Export macro of libplatform_com.so: one copy of the COM library per
// process, so that every module sees the same table of loaded servers.
#pragma once

#ifndef COM_API
#define COM_API __attribute__((visibility("default")))
#endif
