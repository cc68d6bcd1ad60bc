// ANSI Glimmerboards: the kit runs the billboard on the real host.
#include "app/app_state.h"
#include "app/billboard.h"
#include "door/run.h"

int main(int argc, char** argv) {
    return gw::run_door(argc, argv, gw::kBillboardDoor, gw::billboard_visit);
}
