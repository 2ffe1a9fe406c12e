/*
 * Generates the program's entry point, which runs the JUCE application class named here.
 */
#include "morvatineDemoApplication.h"

START_JUCE_APPLICATION (morvatineDemoApplication)
