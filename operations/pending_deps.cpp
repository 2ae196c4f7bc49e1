// Stand-ins for services built on other branches.
#include "operations/pending_deps.h"

