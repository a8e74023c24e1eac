#pragma once

// Makes every profile this process opens read as on the first run: nothing
// stored, so each choice takes its first-run value. Call before the first
// profile is opened.
void UseFirstRunProfile();
