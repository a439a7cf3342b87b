#include "console/screen.h"
#include "console/failure.h"
#include "testing/screen_text.h"
#include <gtest/gtest.h>
namespace zigzo { TEST(Screen, Placeholder) { Screen s; EXPECT_EQ(s.cursor().row, 1); } }
