#include "referralmodels.h"
