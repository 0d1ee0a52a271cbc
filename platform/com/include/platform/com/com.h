// Everything a caller of a COM-style server needs.
#pragma once

#include "platform/com/helpers.h"
#include "platform/com/interfaces.h"
#include "platform/com/registry.h"
#include "platform/com/runtime.h"
#include "platform/com/typelib.h"
#include "platform/com/types.h"
