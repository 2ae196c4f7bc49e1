// Document operations the shell calls; filled in as each operation is built.
#include "operations/operations.h"

