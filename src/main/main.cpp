/*
 * Entry point that hands the whole process to host_main, which never returns.
 */
#include "main/host_main.h"

int main() { quorvane::host_main(); }
