#include "vorlo.h"
