// Decoder of one device log kind; its pages are decoded once the log reader lands.
#pragma once

class clsLogSCT {};
