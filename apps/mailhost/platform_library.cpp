// The shared library of the platform stand-ins has no code of its own.
