// Compiled only to make the shared precompiled header.
#include "pch/test_pch.h"
