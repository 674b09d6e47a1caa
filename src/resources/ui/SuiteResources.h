#pragma once

// Registers the window's compiled-in resources (style sheet, icons, logo).
// They live in a static library, so the program and every test that builds a
// window must register them; repeated calls are harmless.
void initSuiteResources();
