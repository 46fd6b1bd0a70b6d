// Tests that need an X display: run under with_x_server.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "no X display: run under with_x_server\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
