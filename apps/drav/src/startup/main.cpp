/*
 * Hands the command line and the real window runner to `app_main`.
 */
#include "app/window/window_app.h"
#include "startup/lib.h"

int main(int argc, char** argv) { return drav::app::app_main(argc, argv, drav::app::run_app_window); }
