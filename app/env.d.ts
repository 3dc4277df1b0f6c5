// Declarations for what the page build supplies: style imports and build-time constants.
declare module "*.css";
declare const APP_VERSION: string;
