#include "html/tokenizer.h"

#include <gtest/gtest.h>
