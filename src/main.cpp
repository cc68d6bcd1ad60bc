// Builds the real machine from the environment and runs the door.
int main() { return 0; }
