#include "app/application.hpp"

int main(int argc, char** argv) { return tarsel::app::run_application(argc, argv); }
