// Wires the subsystems of the application page together.
import "./style.css";
import { bridgeSpots, registerBridge } from "./bridge";
import { registerCat } from "./cat";
import { clockCheck, clockFeedDt, registerClock } from "./clock";
import { onFtx, registerFtx } from "./ftx";
import { registerShell, runStart } from "./shell";

registerShell();
registerCat();
registerClock();
registerFtx();
registerBridge();
onFtx({ bridgeSpots });
onFtx({ clockFeedDt, clockCheck: () => void clockCheck(false) });
runStart();
