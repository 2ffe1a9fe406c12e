// Keeps the benchmark program linkable before any benchmark is registered.
