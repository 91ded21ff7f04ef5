// Compiled by the layer tests alone: includes the one header ZUN_PROBE names.
#include ZUN_PROBE
