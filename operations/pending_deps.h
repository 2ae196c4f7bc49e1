// Services built on other branches, declared here until they arrive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <fpdfview.h>
#include "operations/print_job.h"
