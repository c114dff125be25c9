// NIMBRA_API marks what the cloud client library exports; the build defines
// it (velmora_export_macro). This header only documents where it comes from.
#pragma once

#ifndef NIMBRA_API
#define NIMBRA_API __attribute__((visibility("default")))
#endif
