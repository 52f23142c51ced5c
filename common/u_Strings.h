#pragma once
// The whole text library of the str namespace in one include.

#include "common/str_case.h"
#include "common/str_compare.h"
#include "common/str_encoding.h"
#include "common/str_escape.h"
#include "common/str_text.h"
