// Resource identifiers shared by the .rc script and the code.
#pragma once

#define IDD_MESSAGE_DIALOG 224
#define IDC_MESSAGE_OK 1168
#define IDC_MESSAGE_NO_TO_ALL 1169
