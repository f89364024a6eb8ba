#include "kvstore/veskkv.h"
