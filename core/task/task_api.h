// Visibility of the task engine's classes.
//
// The engine's classes keep default visibility although the engine is a
// static library of hidden symbols: every deliverable that compiles it in
// offers the task bases in its API, and a task's type information must be
// one and the same in every module (a worker casts tasks that another
// library made). The type-name bases (smart_def and company) come with it.
#pragma once

#include "common/type_defs.h"

#define ORVIA_TASK_API __attribute__((visibility("default")))
