// Keeps the fakes library non-empty while its parts arrive.
