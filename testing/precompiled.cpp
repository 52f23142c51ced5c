// The host of the test programs' precompiled header: a source with nothing of its own.
