// The reminder pop-ups and their queue, in this process on real windows.
#include <gtest/gtest.h>
