// Quorvel, the classroom client.
#include "ClientApp.h"

int main(int argc, char** argv) {
    return RunClient(argc, argv);
}
