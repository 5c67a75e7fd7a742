// Placeholder source so the library exists before its pieces land.
