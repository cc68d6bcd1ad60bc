#include "app/billboard.h"
