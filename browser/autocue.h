// The browser's autocue preview.
#pragma once

// Stops a running autocue preview and forgets the browser's pending click.
void StopAutoCue();
