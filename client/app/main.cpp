// Quorvel, the classroom client.
#include "app/ClientApp.h"

int main(int argc, char** argv) {
    return RunClient(argc, argv);
}
