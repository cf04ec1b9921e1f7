// QvPlayer, the course player.
#include "player/CKvPlayerApp.h"

int main(int argc, char** argv) {
    return CKvPlayerApp::Run(argc, argv);
}
