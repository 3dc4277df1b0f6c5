// Wires the subsystems of the application page together.
import "./style.css";
import { bridgeSpots, registerBridge } from "./bridge";
import { registerCat } from "./cat";
import { clockCheck, clockFeedDt, registerClock } from "./clock";
import { dxccOf, ftxAnswer, logChanged, onFtx, qsoBing, registerFtx } from "./ftx";
import { loggedCountries, onLog, registerLog } from "./log";
import { registerShell, runStart } from "./shell";
import { registerStatus } from "./status";
import { registerBackup } from "./backup";
import { registerVoice } from "./voice";

registerShell();
registerCat();
registerClock();
registerFtx();
registerBridge();
registerLog();
registerStatus();
registerBackup();
registerVoice();
onLog({ country: (call) => dxccOf(call) ?? "", logChanged, chime: () => qsoBing(), answer: ftxAnswer });
onFtx({ loggedCountries });
onFtx({ bridgeSpots });
onFtx({ clockFeedDt, clockCheck: () => void clockCheck(false) });
runStart();
