// Placeholder while the headless host is written.
#include "host/headless/headless_host.h"
